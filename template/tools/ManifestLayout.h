#pragma once
// Rearranges the string pool of an aapt-compiled binary manifest so that the
// strings the package build rewrites sit at fixed indices, and pads the pool so
// that the version code's 32-bit value lies at a fixed byte offset.
#include <QByteArray>
#include <QString>

struct ManifestSlots {
    int packageIndex = 17;      // manifest/@package
    int versionNameIndex = 18;  // manifest/@android:versionName
    int appLabelIndex = 21;     // application/@android:label
    int showLabelIndex = 24;    // launcher activity's @android:label
    int versionCodeOffset = 1736;
};

// Returns the laid-out manifest. Throws std::runtime_error with a readable
// reason when the input cannot be laid out that way.
QByteArray layoutManifest(const QByteArray &input, const ManifestSlots &targets);
