# Green: the only case leaves its switch by a break inside an if, and what follows the if in the
# case (red) is not reached; the case then runs into endswitch with no break of its own.
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 1
mov r0.xy, l(0x1, 0x1, 0x0, 0x0)
mov o0.xyzw, l(0, 0, 0, 1.0)
switch r0.x
case l(0x1)
mov o0.xyzw, l(0, 1.0, 0, 1.0)
if_nz r0.y
break
endif
mov o0.xyzw, l(1.0, 0, 0, 1.0)
endswitch
ret
