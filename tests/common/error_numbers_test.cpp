/*
 * Ties the program's list of error numbers, kErrorNumbers, to the README and to Raise.
 * ReadmeErrorRows pulls the numbered rows out of one README section, and ExpectedRow renders an
 * entry in the same form so the two can be compared line for line. The other tests check the
 * list's order and what Raise throws.
 */
#include "common/error_numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/run_time_error.h"
#include "support/error_number.h"

namespace kv {
namespace {

std::string ExpectedRow(const ErrorNumberEntry& entry) {
  return "| " + std::to_string(entry.number) + " | " + std::string(entry.description) + " | " +
         std::string(entry.occasion) + " |";
}

// The numbered rows of README.md's table of error numbers.
std::vector<std::string> ReadmeErrorRows() {
  // KV_SOURCE_DIR names the source tree; without it the README is looked for in the working
  // directory, and a file that cannot be opened yields no rows.
  const char* source = std::getenv("KV_SOURCE_DIR");
  std::ifstream readme(std::string(source ? source : ".") + "/README.md");
  std::vector<std::string> rows;
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    // Each level-two heading opens or closes the section, so rows count only between that exact
    // heading and the next one; a row must start with a pipe, a blank and a digit, which skips the
    // header and separator rows.
    if (line.rfind("## ", 0) == 0) in_section = line == "## Exit status and error numbers";
    if (in_section && line.size() > 2 && line.rfind("| ", 0) == 0 && line[2] >= '0' &&
        line[2] <= '9') {
      rows.push_back(line);
    }
  }
  return rows;
}

TEST(ErrorNumbers, ReadmeTableListsExactlyTheProgramsNumbersInOrder) {
  std::vector<std::string> expected;
  for (const ErrorNumberEntry& entry : kErrorNumbers) expected.push_back(ExpectedRow(entry));
  const std::vector<std::string> actual = ReadmeErrorRows();
  std::string table;
  for (const std::string& row : expected) table += row + "\n";
  EXPECT_EQ(actual, expected) << "README.md's table of error numbers should read:\n" << table;
}

TEST(ErrorNumbers, EachNumberIsListedOnceInAscendingOrder) {
  // Starting from 0 means every number must be positive, and the strict comparison refuses a
  // repeated number as well as a step down.
  int previous = 0;
  for (const ErrorNumberEntry& entry : kErrorNumbers) {
    EXPECT_LT(previous, entry.number) << entry.description;
    EXPECT_FALSE(entry.description.empty()) << entry.number;
    EXPECT_FALSE(entry.occasion.empty()) << entry.number;
    previous = entry.number;
  }
}

TEST(ErrorNumbers, RaiseCarriesTheListedDescriptionOrTheGenericOne) {
  const struct {
    int number;
    const char* description;
  } cases[] = {
      {kErrInvalidArgument, "Invalid procedure call or argument"},
      {kErrTooManyFiles, "Too many files"},
      {kErrInputPastEnd, "Input past end of file"},
      {kErrDialerBusy, "The dial-up service is busy"},
      {kErrCorruptPackage, "The package data is corrupt"},
      {91, "Application-defined or object-defined error"},
  };
  for (const auto& c : cases) {
    try {
      Raise(c.number);
      ADD_FAILURE() << c.number << " raised nothing";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number(), c.number);
      EXPECT_EQ(error.Description(), c.description) << c.number;
    }
  }
  // 91 is not in the list: Raise still throws it, with the generic description, and the lookup
  // gives null for it.
  EXPECT_EQ(FindErrorNumber(91), nullptr);
}

}  // namespace
}  // namespace kv
