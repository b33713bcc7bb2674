#include "calc/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace tsc {

TNumberFormat NumberFormatFromLocale() {
  TNumberFormat format;
  if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
      locale != static_cast<locale_t>(nullptr)) {
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    // One ASCII byte only: a byte of a legacy code page would not be valid text in the window.
    if (radix != nullptr && radix[0] > 0 && radix[0] < 0x7F && radix[1] == '\0') format.decimalSeparator = radix[0];
    freelocale(locale);
  }
  // The thousands separator may be several bytes (a narrow no-break space): it is taken where the
  // locale's code set is UTF-8, as the window's texts are, or where it is plain ASCII.
  if (locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
      locale != static_cast<locale_t>(nullptr)) {
    const char* grouping = nl_langinfo_l(THOUSEP, locale);
    const char* codeset = nl_langinfo_l(CODESET, locale);
    if (grouping != nullptr && grouping[0] != '\0') {
      bool ascii = true;
      for (const char* c = grouping; *c; ++c) ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
      if (ascii || (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0)) format.thousandsSeparator = grouping;
    }
    freelocale(locale);
  }
  return format;
}

}  // namespace tsc
