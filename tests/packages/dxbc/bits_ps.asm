# Shader-model-5 bit and half-float work on the sampled colour's bytes: red's set bits counted,
# green's highest set bit (counted from the top, as the format counts it), blue put into a packed
# word beside green and taken out again, and the alpha through a half float and back.
ps_5_0
isgn SV_Position 0 v0.xyzw position
isgn TEXCOORD 0 v1.xy
isgn COLOR 0 v2.xyzw
osgn SV_Target 0 o0.xyzw
dcl_globalFlags refactoringAllowed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 3
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mad r0.xyz, r0.xyzx, l(255.0, 255.0, 255.0, 0), l(0.5, 0.5, 0.5, 0)
ftou r1.xyz, r0.xyzx
countbits r2.x, r1.x
firstbit_hi r2.y, r1.y
ishl r1.y, r1.y, l(0x8)
bfi r1.w, l(0x8), l(0x10), r1.z, r1.y
ubfe r2.z, l(0x8), l(0x10), r1.w
utof r2.xyz, r2.xyzx
mul o0.xyz, r2.xyzx, l(0.0039215686, 0.0039215686, 0.0039215686, 0)
f32tof16 r1.x, r0.w
f16tof32 o0.w, r1.x
ret
