# Two token streams (SHDR, then SHEX), the last reading input v4000 and writing output o3000.
chunk SHDR
ps_4_0
dcl_output o0.xyzw
mov o0.xyzw, l(0, 1.0, 0, 1.0)
ret
end_chunk
ps_5_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 1
mov r0.xyzw, v4000.xyzw
mov o3000.xyzw, r0.xyzw
mov o0.xyzw, l(1.0, 0, 0, 1.0)
ret
