#version 440
// The page curl: the sheet's own image lies flat on the corner's side of the fold, the back of the lifted
// leaf is folded over it (mirrored a quarter circumference beyond the fold line), the cylinder body is shaded,
// and the area the leaf lifted off stays transparent so the sheet beneath shows through.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float leafW; float leafH;      // 0, 1
    float sheetW; float sheetH;    // 2, 3
    float leafLeft;                // 4
    float foldX; float foldY;      // 5, 6
    float normalX; float normalY;  // 7, 8
    float radius;                  // 9
    float bgR; float bgG; float bgB;       // 10..12
    float backR; float backG; float backB; // 13..15
    float one;                     // 16
    float hasBack;                 // 17
};
layout(binding = 1) uniform sampler2D source;
layout(binding = 2) uniform sampler2D backSource;

bool insideLeaf(vec2 q) { return q.x >= 0.0 && q.y >= 0.0 && q.x <= leafW && q.y <= leafH; }

vec4 backOf(vec2 q, float shade)
{
    vec3 back = vec3(backR, backG, backB);
    if (hasBack > 0.5) {
        // In a spread the back of the leaf is the next sheet's left page, seen mirrored.
        vec2 uv = vec2((leafLeft - q.x) / sheetW, q.y / sheetH);
        back = texture(backSource, uv).rgb;
    }
    return vec4(back * shade, 1.0);
}

void main()
{
    vec2 p = qt_TexCoord0 * vec2(sheetW, sheetH);
    vec2 q = p - vec2(leafLeft, 0.0);
    vec2 n = vec2(normalX, normalY);
    vec2 P = vec2(foldX, foldY);
    float d = dot(q - P, n);
    vec4 own = texture(source, qt_TexCoord0);
    vec4 color;
    // The other page of a spread stays where it is, but a leaf turned past the spine folds over it.
    bool otherPage = q.x < 0.0;
    if (d <= 0.0) {
        float a = 3.14159265 * radius * 0.5;
        vec2 mirrored = q + n * 2.0 * (a - d);
        if (insideLeaf(mirrored)) {
            float t = clamp(-d / max(radius * 3.0, 1.0), 0.0, 1.0);
            color = backOf(mirrored, 0.86 + 0.14 * t);
        } else if (otherPage) {
            color = own;
        } else {
            float shadow = exp(d / max(radius * 1.5, 1.0)) * 0.22;
            color = vec4(own.rgb * (1.0 - shadow), own.a);
        }
    } else if (d < radius) {
        float s = radius * asin(clamp(d / radius, 0.0, 1.0));
        vec2 unrolled = q + n * (s - d);
        if (insideLeaf(unrolled)) {
            float light = 0.72 + 0.28 * cos(d / radius * 1.5707963);
            color = vec4(own.rgb * 0.0 + vec3(bgR, bgG, bgB) * light * one, 1.0);
            color = mix(color, texture(source, unrolled / vec2(sheetW, sheetH) + vec2(leafLeft / sheetW, 0.0)), 0.55);
        } else {
            color = otherPage ? own : vec4(0.0);
        }
    } else {
        color = otherPage ? own : vec4(0.0);
    }
    fragColor = color * qt_Opacity;
}
