# A vertex program with an opcode the format does not have (0x7FF): the container is whole, the
# translation refuses it.
vs_4_0
isgn POSITION 0 v0.xyz
osgn SV_Position 0 o0.xyzw position
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
raw 0x010007FF
ret
