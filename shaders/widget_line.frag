// Widget lines: the line colour, softened over the outer part of the width,
// written premultiplied.
#version 450

layout(location = 0) in vec4 in_color;
layout(location = 1) in float in_edge;
layout(location = 0) out vec4 out_color;

void main() {
    float alpha = in_color.a * (1.0 - smoothstep(0.6, 1.0, abs(in_edge)));
    out_color = vec4(in_color.rgb * alpha, alpha);
}
