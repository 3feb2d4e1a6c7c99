/*
 * Turns the loaded settings into a ready main window, giving the form its station catalogue before
 * its remembered choices, and makes it refuse downloads when a settings problem is marked
 * stopsRuns.
 */
#include "gui/mainwindow/Startup.h"

#include "core/settings/SettingsFiles.h"
#include "core/files/WholeFileRecord.h"
#include "core/stations/StationCache.h"
#include "gui/mainwindow/QtTranslations.h"
#include "gui/mainwindow/TForm1.h"

#include <QLocale>

#include <cstdio>

std::unique_ptr<TForm1> CreateMainWindow()
{
    // Installed before the form exists: a text that Qt translates while a widget is being built
    // would otherwise stay in its source language.
    InstallQtTranslations(QLocale());
    const LoadedSettings loaded = LoadSettings(ConfigFiles());
    QStringList problems;
    for (const SettingsProblem &problem : loaded.problems) {
        problems << DescribeSettingsProblem(problem);
        std::fprintf(stderr, "vantolo: %s\n", problems.last().toUtf8().constData());
    }
    auto form = std::make_unique<TForm1>(loaded.settings);
    // Before the choices: a station of the map that the user checked last time is in the lists.
    form->enableStationCatalog(DefaultStationCacheFile());
    form->rememberChoicesIn(UserConfigFile());
    form->rememberWholeFilesIn(WholeFileRecord::defaultRecordFile());
    form->showSettingsProblems(problems);
    for (const SettingsProblem &problem : loaded.problems) {
        if (problem.stopsRuns)
            form->refuseDownloads(DescribeSettingsProblem(problem));
    }
    return form;
}
