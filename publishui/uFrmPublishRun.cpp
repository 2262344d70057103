#include "uFrmPublishRun.h"

#include "uFrmPublish.h"
#include "uMusicPublish.h"
#include "uProjectFile.h"
#include "uRhythmPool.h"

#include <memory>

int RunBuildGame(QWidget *parent, TProject &project)
{
    // Released in reverse order: the wizard, then the publisher, then the pool, which
    // only refers to the songs.
    const std::unique_ptr<TRhythmInfoPool> songs = project.sharedPool();
    TPulsoraPublish publisher(songs.get(), project.user());
    TfrmPublish wizard(parent);
    wizard.setPublisher(&publisher);
    wizard.setAdAds(true);
    return wizard.exec();
}
