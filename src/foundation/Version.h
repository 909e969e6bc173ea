#pragma once

namespace qv {

// The program's version as it is shown and stored.
inline constexpr const char* kProgramVersion = "3.2.9.0";
inline constexpr const char* kProgramName = "Quorvane Word Processor";
// The product's web address (the generator note of written web pages).
inline constexpr const char* kProgramWebAddress = "https://www.quorvane.example";

}  // namespace qv
