#pragma once

// Qt's own texts (context menus, standard buttons) in Chinese, as every text
// of the program is, whatever the user's locale: Qt's translation of its
// base module, from the installed Qt's translations folder. False when that
// translation is not installed; Qt's texts then stay English.
bool InstallQtTranslation();
