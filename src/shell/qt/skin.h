// Skins: a ".she" skin file is a Qt style sheet applied to every window of
// the program. The entry points keep the skin kit's contract.
#pragma once

#include <string>

#include "shell/skins.h"

class QApplication;

namespace rm::shell {

// Applies the skin file to all windows. The password is ignored. A relative
// name is looked for in the current folder, then in the program's folder
// and its "skins" subfolder. Returns 0 when the skin was applied; a missing
// or unreadable file changes nothing. Callers ignore the result.
int SkinH_AttachEx(const std::string& fileName, const std::string& password);
// Glass effects do not exist here: accepted and ignored.
int SkinH_SetAero(int enable);

// The skin kit of the program: the two entry points above.
class QtSkinKit final : public SkinKit {
public:
    int SkinH_AttachEx(const std::string& skinFile, const std::string& password) override
    {
        return shell::SkinH_AttachEx(skinFile, password);
    }
    int SkinH_SetAero(int enable) override { return shell::SkinH_SetAero(enable); }
};

// The default font of every window: a CJK font at 9 points.
void useCjkDefaultFont();

}  // namespace rm::shell
