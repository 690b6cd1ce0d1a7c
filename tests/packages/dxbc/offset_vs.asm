# The sprite's vertex program with every vertex moved by u_Offset (the register after the
# matrices) before the matrix; the w of the sum is put back to 1 for the matrix's last row.
vs_5_0
isgn POSITION 0 v0.xyz
isgn COLOR 0 v1.xyzw
isgn TEXCOORD 0 v2.xy
osgn SV_Position 0 o0.xyzw position
osgn TEXCOORD 0 o1.xy
osgn COLOR 0 o2.xyzw
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[21], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_output o2.xyzw
dcl_temps 2
add r1.xyzw, v0.xyzx, cb0[20].xyzw
mov r1.w, l(1.0)
dp4 r0.x, r1.xyzw, l(1.0, 0.0, 0.0, 0.0)
dp4 r0.y, r1.xyzw, l(0.0, 1.0, 0.0, 0.0)
dp4 r0.z, r1.xyzw, l(0.0, 0.0, 1.0, 0.0)
mov r0.w, r1.w
mul r1.xyzw, r0.yyyy, cb0[17].xyzw
mad r1.xyzw, r0.xxxx, cb0[16].xyzw, r1.xyzw
mad r1.xyzw, r0.zzzz, cb0[18].xyzw, r1.xyzw
mad o0.xyzw, r0.wwww, cb0[19].xyzw, r1.xyzw
mov o1.xy, v2.xyxx
mov o2.xyzw, v1.xyzw
ret
