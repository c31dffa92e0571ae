#version 440
// The sheet beneath a forward turn shows only where the leaf has lifted off (the fold's anchor side); in a
// spread only its right-hand page.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float sheetW; float sheetH;
    float leafLeft;
    float foldX; float foldY;
    float normalX; float normalY;
    float hasFold;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 p = qt_TexCoord0 * vec2(sheetW, sheetH);
    vec2 q = p - vec2(leafLeft, 0.0);
    float d = dot(q - vec2(foldX, foldY), vec2(normalX, normalY));
    bool shown = hasFold > 0.5 && d > 0.0 && q.x >= 0.0;
    fragColor = shown ? texture(source, qt_TexCoord0) * qt_Opacity : vec4(0.0);
}
