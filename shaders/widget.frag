// Viewport widgets: the interpolated colour, written premultiplied.
#version 450

layout(location = 0) in vec4 in_color;
layout(location = 0) out vec4 out_color;

void main() { out_color = vec4(in_color.rgb * in_color.a, in_color.a); }
