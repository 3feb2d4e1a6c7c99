/*
 * Lets the engine load the program's map addresses as pages, so that they enter its history. The
 * scheme must be registered before the engine's first object; a handler is then installed on a
 * profile. For a GET it asks the source for the map, hands that to the served callback and answers
 * with an empty page carrying the title.
 */
#include "gui/browser/StationMapScheme.h"

#include "core/stations/StationMapPage.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

void RegisterStationMapScheme()
{
    const QByteArray name(kStationMapScheme);
    // An unregistered name gives a scheme whose own name is empty; a filled one means an earlier
    // call did the work.
    if (!QWebEngineUrlScheme::schemeByName(name).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Drawn by the program: nothing from outside, nothing to reach out to.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::ViewSourceAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

StationMapSchemeHandler::StationMapSchemeHandler(QWebEngineProfile *profile, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_profile(profile)
{
    const QByteArray scheme(kStationMapScheme);
    // The profile does not replace a handler it already has for a scheme, so the old one goes
    // first.
    if (profile->urlSchemeHandler(scheme))
        profile->removeUrlScheme(scheme);
    profile->installUrlSchemeHandler(scheme, this);
}

StationMapSchemeHandler::~StationMapSchemeHandler()
{
    // The pointer is null once the profile is gone, and a later handler may hold the scheme by
    // now; in both cases there is nothing of ours to remove.
    if (m_profile && m_profile->urlSchemeHandler(QByteArray(kStationMapScheme)) == this)
        m_profile->removeUrlSchemeHandler(this);
}

void StationMapSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET" || !m_source) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::optional<StationMapView> view = m_source(job->requestUrl());
    if (!view) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The engine's page holds the map's title alone.
    const QByteArray page = "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>"
                            + view->title.toHtmlEscaped().toUtf8() + "</title></head><body></body></html>\n";
    if (m_served)
        m_served(job->requestUrl(), std::move(*view));
    // The engine reads the buffer after this method returns, so it belongs to the job and goes
    // with it.
    auto *buffer = new QBuffer(job);
    buffer->setData(page);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), buffer);
}
