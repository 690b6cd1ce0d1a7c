# A pixel program that reads its texture without a sampler: the texel under the pixel loaded (the
# position's whole part), its blue replaced by the texture's size (width + 16 x height) / 255.
ps_4_0
isgn SV_Position 0 v0.xyzw position
isgn TEXCOORD 0 v1.xy
isgn COLOR 0 v2.xyzw
osgn SV_Target 0 o0.xyzw
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv v0.xy, position
dcl_output o0.xyzw
dcl_temps 2
ftoi r0.xy, v0.xyxx
mov r0.zw, l(0, 0, 0x0, 0x0)
ld r0.xyzw, r0.xyzw, t0.xyzw
resinfo_uint r1.xy, l(0x0), t0.xyzw
imad r1.x, r1.y, l(0x10), r1.x
utof r1.x, r1.x
mul r0.z, r1.x, l(0.0039215686)
mov o0.xyzw, r0.xyzw
ret
