# A vertex program with uaddc, which vkd3d-shader 1.2 does not read: the container and its token
# stream are whole, the library refuses it.
vs_5_0
isgn POSITION 0 v0.xyz
osgn SV_Position 0 o0.xyzw position
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 1
uaddc r0.x, r0.y, l(0x1), l(0x2)
mov o0.xyzw, v0.xyzx
ret
