// The verb grammar of the command language.
//
// CommandGrammar is 86 rows of 64 blank-padded characters.  A row holds a
// verb followed by its qualifiers, each written with a leading "/" and
// separated by one blank ("=" after a qualifier means it takes a value); a
// row beginning with "& " continues the qualifier list of the row above.
// A verb's row number is what the command reader returns for it.
//
// Verbs and qualifiers are matched by their beginning, without regard to
// case.  A verb must be the beginning of exactly one verb row (an exact name
// is not preferred over a longer one).  A qualifier is found at its first
// occurrence in the verb's qualifier set; given in full it is accepted, and
// abbreviated it must not occur a second time in the set.
#pragma once

#include <string>
#include <string_view>

#include "support/text.h"

namespace drav {

constexpr int kGrammarRowLength = 64;
constexpr int kGrammarRowCount = 86;
constexpr std::size_t kGrammarQualifierSetLength = 1024;

// The whole table: kGrammarRowCount rows of kGrammarRowLength characters.
extern const std::string_view CommandGrammar;

// Row r (1-based) of a grammar of row_count rows of row_length characters;
// empty when the row lies outside the grammar text.
TextIn grammar_row(TextIn grammar, int row_length, int row_count, int row);

// The row whose verb begins with verb (its text without trailing blanks), or
// -1 with status -258 (no row) or -259 (several rows).
int grammar_find_verb(TextIn grammar, int row_length, int row_count, TextIn verb,
                      StatusCode& status);

// The qualifier set of a verb row: the row and its continuation rows, each
// continuation appended from its second character; cut at the field's end.
void grammar_qualifier_set(TextIn grammar, int row_length, int row_count, int row,
                           TextOut set);

// What a verb takes, said after a word left over: "SHUTTER takes no
// parameter", "SAVE takes 1 parameter".
std::string grammar_takes_text(std::string_view verb, int limit);

// Check one qualifier as typed (the text after the qualifier character, with
// any "=value") against a qualifier set: 0 accepted, -260 not found, -261
// ambiguous abbreviation.
StatusCode grammar_check_qualifier(TextIn set, TextIn qualifier);

}  // namespace drav
