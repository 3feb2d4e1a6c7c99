#include "gui/mainwindow/Startup.h"

#include "core/settings/SettingsFiles.h"
#include "gui/mainwindow/QtTranslations.h"
#include "gui/mainwindow/TForm1.h"

#include <QLocale>

#include <cstdio>

std::unique_ptr<TForm1> CreateMainWindow()
{
    InstallQtTranslations(QLocale());
    const LoadedSettings loaded = LoadSettings(ConfigFiles());
    QStringList problems;
    for (const SettingsProblem &problem : loaded.problems) {
        problems << DescribeSettingsProblem(problem);
        std::fprintf(stderr, "vantolo: %s\n", problems.last().toUtf8().constData());
    }
    auto form = std::make_unique<TForm1>(loaded.settings);
    form->rememberChoicesIn(UserConfigFile());
    form->showSettingsProblems(problems);
    return form;
}
