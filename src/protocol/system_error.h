#pragma once
// The operator's wording of an operating-system error number. The system's
// own texts are English unless a Russian locale is installed, so the program
// keeps Russian texts of its own for the errors a user meets; every layer
// that shows a system error takes its text from here.
#include <string>

namespace terva {

// Russian text for an error number (errno), without a final full stop;
// "Системная ошибка №N" for one the table does not hold.
std::string systemErrorText(int error);

}  // namespace terva
