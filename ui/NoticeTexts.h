// Coded notices (a fit's warnings and marks, an analysis's notices) as the windows show them: in
// Japanese for the codes the windows know, otherwise in the notice's own English text.
#pragma once

#include <QString>

#include "calc/Notice.h"

namespace tsc {

QString NoticeText(const TNotice& notice);

}  // namespace tsc
