// The entry point of the sound module: the client loads this library at its first sound.

#include "SoundModule.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

namespace {

bool play(const QString &path, QObject *owner)
{
    auto *player = new QMediaPlayer(owner);
    auto *output = new QAudioOutput(player);
    output->setVolume(1.0);
    player->setAudioOutput(output);
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
    // One player per sound; it goes when the sound has ended or failed.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, &QObject::deleteLater);
    return player->error() == QMediaPlayer::NoError;
}

const SoundFunctions functions{play};

} // namespace

extern "C" Q_DECL_EXPORT const SoundFunctions *tesk_sound_functions()
{
    return &functions;
}
