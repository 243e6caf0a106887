#pragma once
// The registry names of the fluids the machines handle by name.
namespace fluids {

inline constexpr const char* water = "main:water";
inline constexpr const char* oil = "main:oil";
inline constexpr const char* petrol = "main:petrol";

}  // namespace fluids
