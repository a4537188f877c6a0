// Changing the case of tag texts, letters of every script alike: Title Case with its small words kept
// lower, UPPER, lower and Sentence case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class CaseMode { title, upper, lower, sentence };

std::optional<CaseMode> caseModeNamed(std::string_view name);
// The words Title Case keeps lower inside a title: articles, short conjunctions and prepositions.
const std::vector<std::string>& defaultSmallWords();

// Title Case: every word starts with a capital and goes on in lower case, except the small words
// (compared in lower case) that are neither first nor last. Sentence case: only the first letter
// of the text is a capital.
std::string changeCase(std::string_view text, CaseMode mode, const std::vector<std::string>& smallWords = {});

// Lower case for comparing texts, letters of every script alike.
std::string foldCase(std::string_view text);
