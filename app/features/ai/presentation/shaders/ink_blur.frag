#version 440
// The waiting page's soft blur: a 7 by 7 Gaussian-weighted sample spread by the radius (in pixels).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float radius;
    vec2 texel;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    if (radius <= 0.05) {
        fragColor = texture(source, qt_TexCoord0) * qt_Opacity;
        return;
    }
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int x = -3; x <= 3; ++x) {
        for (int y = -3; y <= 3; ++y) {
            float w = exp(-float(x * x + y * y) / 4.5);
            sum += texture(source, qt_TexCoord0 + vec2(float(x), float(y)) * radius * 0.66 * texel) * w;
            total += w;
        }
    }
    fragColor = sum / total * qt_Opacity;
}
