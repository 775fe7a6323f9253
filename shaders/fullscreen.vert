// One triangle that covers the target, made from the vertex index (draw 3
// vertices, no vertex input). The texture coordinate runs 0 to 1 across the
// target, from its top-left corner.
#version 450

layout(location = 0) out vec2 out_uv;

void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    out_uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
