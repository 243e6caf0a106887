// The one rule for files of the world that are read whole but do not decode.
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/LocalWorld.h"

LocalWorld::KeptAside LocalWorld::keepDamagedAside(const std::string& name, const DamageReport& report, KeepBy how) {
    const std::string path = formatString("$+/$+", dataManager.getDirectory(), name);
    KeptAside result;
    result.aside = how == KeepBy::Moving ? dataManager.setAside(name) : dataManager.copyAside(name);
    // Kept only when the data manager names at least one path the file went to; an empty list
    // counts as failure.
    result.kept = !result.aside.moved.empty();
    if (!result.kept) {
        result.line = formatString("The $+ '$+' is damaged and cannot be kept aside: $+$+", report.kind, path,
                                   result.aside.error, report.notKept);
        // Logged once per file and error text, because firstReadFailure records each kind it has
        // seen.
        if (firstReadFailure(name, "set aside: " + result.aside.error)) Log::error(result.line);
        return result;
    }
    // A file kept aside clears its recorded read failures, so a later failure is logged afresh.
    readRecovered(name);
    result.line = formatString("The $+ '$+' is damaged; it is $+kept as $+$+", report.kind, path,
                               result.aside.before ? "already " : "", dataManager.quotedPaths(result.aside),
                               report.kept);
    Log::error(result.line);
    return result;
}
