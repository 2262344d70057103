/*
 * Resolves an entry point of a separately built library at run time. It looks first among the
 * symbols already in the process, then loads lib/<library> from the program folder. Any failure
 * becomes an EAppError naming the library's native path.
 */
#include "uModules.h"

#include "AppError.h"
#include "AppUtils.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

void *ModuleEntry(const QString &library, const char *entry, const QString &what)
{
    if (void *linked = dlsym(RTLD_DEFAULT, entry))
        return linked;
    const QString file = ProgramFolder() + QStringLiteral("lib/") + library;
    // Never unloaded: its code may be running on other threads until the program ends.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror's text may begin with the path and a colon. That prefix is cut because the
        // message already names the file.
        QString why = QString::fromLocal8Bit(dlerror());
        if (why.startsWith(file + QStringLiteral(": ")))
            why.remove(0, file.size() + 2);
        throw EAppError(QStringLiteral("The %1 %2 cannot be loaded: %3. Reinstall the program.")
                            .arg(what, QDir::toNativeSeparators(file), why));
    }
    void *found = dlsym(handle, entry);
    if (!found)
        throw EAppError(QStringLiteral("The %1 %2 is damaged: it has no entry point. Reinstall the program.")
                            .arg(what, QDir::toNativeSeparators(file)));
    return found;
}
