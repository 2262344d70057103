#pragma once
// Stores an object's published properties as one XML file, one element per
// property in declaration order, so a new property needs no storage code.
#include <QString>
#include <variant>
#include <vector>

// The kind of a property is the kind of field the accessor points at.
using TPropertyField = std::variant<int *, bool *, QString *, double *>;

struct TPublishedProperty {
    const char *name;
    TPropertyField field;
};

class TConfigUtil {
public:
    // path is without extension; ".xml" is appended. Creates the file's folder when missing.
    explicit TConfigUtil(const QString &path);
    // No file: LoadConfigs does nothing and SaveConfigs throws.
    TConfigUtil() = default;
    virtual ~TConfigUtil() = default;

    // Restores the properties from the file; no file keeps the current values.
    // A file that cannot be parsed is moved aside (see loadProblem()) and the
    // current values are kept.
    void LoadConfigs();
    // Writes the whole file anew; throws EAppError when it cannot be written.
    void SaveConfigs();

    // The published properties, in declaration order.
    virtual std::vector<TPublishedProperty> publishedProperties() = 0;

    const QString &userConfigFilePath() const { return FUserConfigFilePath; }
    // Why the last LoadConfigs fell back to the current values; empty when it did not.
    const QString &loadProblem() const { return FLoadProblem; }

protected:
    QString FUserConfigFilePath;
    QString FLoadProblem;
};
