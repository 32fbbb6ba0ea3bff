// Pairs of key names (UTF-8) and whether the registry takes them as one
// name, for the letter-case rule beyond the code page: ASCII letters and
// every character whose capital maps back to it fold; a character whose
// case mapping goes elsewhere one way, or that takes two UTF-16 units, does
// not. Checked on the fold tools compare names by (win32_ops_test.cpp) and,
// key by key, on both registries (names_test.cpp, also under Wine).
#ifndef REG2750_TESTS_REGISTRY_LETTER_CASE_PAIRS_H
#define REG2750_TESTS_REGISTRY_LETTER_CASE_PAIRS_H

struct LetterCasePair {
  const char* what;
  const char* a;
  const char* b;
  const char* bAnsi;  // b in the code page (Windows-1252), or null when it has no such spelling
  bool same;
};

inline const LetterCasePair kLetterCasePairs[] = {
    {"omega, Omega", "\xCF\x89", "\xCE\xA9", nullptr, true},
    {"a macron, A macron", "\xC4\x81", "\xC4\x80", nullptr, true},
    {"Cyrillic de, De", "\xD0\xB4", "\xD0\x94", nullptr, true},
    {"fullwidth a, A", "\xEF\xBD\x81", "\xEF\xBC\xA1", nullptr, true},
    {"dotless i, I", "\xC4\xB1", "I", "I", false},
    {"I with dot, i", "\xC4\xB0", "i", "i", false},
    {"long s, S", "\xC5\xBF", "S", "S", false},
    {"Kelvin sign, k", "\xE2\x84\xAA", "k", "k", false},
    {"final sigma, Sigma", "\xCF\x82", "\xCE\xA3", nullptr, false},
    {"micro sign, Mu", "\xC2\xB5", "\xCE\x9C", nullptr, false},
    {"Dz (title case), DZ", "\xC7\x85", "\xC7\x84", nullptr, false},
    {"capital and small sharp s", "\xE1\xBA\x9E", "\xC3\x9F", "\xDF", false},
    {"Deseret long I, beyond U+FFFF", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", nullptr, false},
};

#endif  // REG2750_TESTS_REGISTRY_LETTER_CASE_PAIRS_H
