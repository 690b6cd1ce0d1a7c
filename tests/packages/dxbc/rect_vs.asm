# A rectangle's vertex program: the position through the world-view-projection matrix (the fifth
# of _vt_Matrices, a row a register), the colour passed on.
vs_4_0
isgn POSITION 0 v0.xyz
isgn COLOR 0 v1.xyzw
osgn SV_Position 0 o0.xyzw position
osgn COLOR 0 o1.xyzw
dcl_constantbuffer cb0[20], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[17].xyzw
mad r0.xyzw, v0.xxxx, cb0[16].xyzw, r0.xyzw
mad r0.xyzw, v0.zzzz, cb0[18].xyzw, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[19].xyzw
mov o1.xyzw, v1.xyzw
ret
