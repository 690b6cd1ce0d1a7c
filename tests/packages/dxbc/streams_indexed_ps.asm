# Two token streams, the last writing an indexable temporary past its four registers and reading
# an input indexed by a register.
chunk SHDR
ps_4_0
dcl_output o0.xyzw
mov o0.xyzw, l(0, 1.0, 0, 1.0)
ret
end_chunk
ps_4_0
isgn TEXCOORD 0 v1.xy
osgn SV_Target 0 o0.xyzw
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
dcl_indexableTemp x0[4], 4
mov x0[9].xyzw, l(1.0, 0, 0, 1.0)
mov r0.x, l(0x1)
mov o0.xyzw, v[r0.x + 0].xyxy
ret
