// Building the switch word.
#include "shell/switches.h"

#include "core/convert.h"

std::string BuildSwitchWord(std::string_view firstParameter) {
  std::string word(firstParameter.substr(0, 9));
  for (char c : {' ', '/', '-', '\\', '='}) word = StripChars(word, c).substr(0, 9);
  return UpperText(word);
}
