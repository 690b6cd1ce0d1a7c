# Two output signatures: a forged OSG1 first, whose one element is register 40 of a target's 8,
# then the program's own OSGN.
chunk OSG1
osgn SV_Target 0 o40.xyzw
end_chunk
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(0, 1.0, 0, 1.0)
ret
