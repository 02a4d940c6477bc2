#pragma once

#include <QString>

// Where the launcher keeps the Remote Desktop files it hands to the shell: one file per
// device, "<node id>.rdp", in a folder of the program's own that only the user may enter
// ("rdp" under the local data folder). Each file holds the connection settings of the
// account signed in, so a Connect replaces the device's file and the files go when the
// account's token is cleared and when the program ends. The user's Downloads folder is
// never used for them.
class RdpFileStore
{
public:
    static QString folder();
    // The name of the device's file inside folder().
    static QString fileName(int t_nodeId);
    // Creates the folder when missing and keeps it readable by the user only; false when
    // it cannot be made so.
    static bool prepareFolder();
    // Removes every file of the folder.
    static void removeAll();
};
