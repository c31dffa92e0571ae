#pragma once

class QQuickPaintedItem;
class QSGNode;

// Draws a painted item as its own node would (the item's size rounded, times the window's pixel ratio, cleared to
// transparent, antialiased as the item asks, ARGB32 premultiplied, filtered as the item is smooth) into a picture
// made for this repaint, and hands it to the scene graph as a texture without keeping it. A painted item's own
// node keeps its full-size picture beside the texture for as long as the item lives (twice the item's pixels)
// and copies it at each repaint while the texture still holds it. Each repaint draws the whole item into a
// texture of its own, so an item that repaints a part of itself, or animates on and on, keeps the painted item's
// node.
//
// An item's `updatePaintNode` answers with this. Such an item keeps no texture for a shader effect to sample
// through the painted item's provider, so it offers none (`isTextureProvider` and `textureProvider` as
// QQuickItem's: an effect that samples it gets it through a layer, as for any other item), unless it hands out
// the returned node's texture through a provider of its own, as the chapter crossing's pictures do.
QSGNode *paintIntoTexture(QQuickPaintedItem &item, QSGNode *oldNode);
