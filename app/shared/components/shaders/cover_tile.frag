#version 440
// One tile of the drifting cover wall in a single pass: the picture cropped to cover the tile (or the plain tile
// colour while it has none), the spine's shadow over its left edge, and the book's corners (2 pixels at the
// spine, 5 at the fore-edge) cut with an antialiased edge. Drawing it here, with no mask and no layer of its own,
// keeps a hundred tiles from holding two offscreen textures each.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;    // the tile, in pixels
    vec4 crop;    // the part of the picture that covers the tile: x, y, width, height in texture coordinates
    float ready;  // 1 once the picture has loaded
    vec4 base;    // the tile's colour under the picture
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 p = qt_TexCoord0 * size;
    float r = p.x < 0.5 * size.x ? 2.0 : 5.0;
    vec2 q = abs(p - 0.5 * size) - (0.5 * size - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float inside = clamp(0.5 - d, 0.0, 1.0);
    vec4 c = base;
    if (ready > 0.5) {
        vec4 pic = texture(source, crop.xy + qt_TexCoord0 * crop.zw);
        c = pic + c * (1.0 - pic.a);
    }
    float spine = p.x < 5.0 ? 56.0 / 255.0 : 0.0;
    c = vec4(c.rgb * (1.0 - spine), spine + c.a * (1.0 - spine));
    fragColor = c * (inside * qt_Opacity);
}
