#pragma once
// The template's class file is stored encrypted under this key (11 ASCII bytes).
// Every template build and every package build use the same key.
inline constexpr char kClassFileKey[] = "Pu1s0raK3y!";
static_assert(sizeof(kClassFileKey) == 12, "the class-file key is 11 characters");
