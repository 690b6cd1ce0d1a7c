#pragma once

// The game the rollback benchmarks play: `instances` managed instances of `variables` variables
// (numbers and two strings) made by a spawner, whose Step event moves them and changes two of their
// variables.

#include <string>

inline std::string RollbackMoversSource(const std::string& name, int instances, int variables) {
    std::string create = "code mover_create {\n";
    for (int v = 0; v < variables - 2; ++v)
        create += " push.i.e " + std::to_string(v) + "\n conv.i.v\n pop.v.v self.var" + std::to_string(v) + "\n";
    create += " push.s \"player\"\n conv.s.v\n pop.v.v self.var18\n";
    create += " push.s \"a longer text a game might keep\"\n conv.s.v\n pop.v.v self.var19\n exit\n}\n";
    // x += 1; var0 += 1; var1 = var0 * 2; if (x > 640) x -= 640
    const std::string step = "code mover_step {\n"
                             " push.v self.x\n push.i.e 1\n add.i.v\n pop.v.v self.x\n"
                             " push.v self.var0\n push.i.e 1\n add.i.v\n pop.v.v self.var0\n"
                             " push.v self.var0\n push.i.e 2\n mul.i.v\n pop.v.v self.var1\n"
                             " push.v self.x\n push.i 640\n set.i.v gt\n bf inside\n"
                             " push.v self.x\n push.i 640\n sub.i.v\n pop.v.v self.x\n"
                             "inside:\n exit\n}\n";
    // for (global.i = 0; global.i < instances; ++global.i) instance_create_depth(global.i * 6, 0, 0, obj_mover)
    const std::string spawner = "code spawner_create {\n push.i.e 0\n pop.v.i global.i\nloop:\n"
                                " push.i.e 0\n conv.i.v\n push.i.e 0\n conv.i.v\n push.i.e 0\n conv.i.v\n"
                                " push.v global.i\n push.i.e 6\n mul.i.v\n"
                                " call instance_create_depth 4\n popz.v\n"
                                " push.v global.i\n push.i.e 1\n add.i.v\n pop.v.v global.i\n"
                                " push.v global.i\n push.i " +
                                std::to_string(instances) + "\n set.i.v lt\n bt loop\n exit\n}\n";
    return "gen8 {\n name \"" + name + "\"\n rooms 0\n last_instance_id 100001\n}\n" + create + step + spawner +
           "object obj_mover {\n managed 1\n event 0 0 mover_create\n event 3 0 mover_step\n}\n"
           "object obj_spawner {\n event 0 0 spawner_create\n}\n"
           "room \"rm_field\" {\n size 640 480\n speed 60\n instance 0 0 1 100001\n}\n";
}

