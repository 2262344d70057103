.class public final Lcom/vexlo/pulsora/PulsoraHost;
.super Ljava/lang/Object;
.source "PulsoraHost.java"

# window.PulsoraHost: what the game page may ask of the app. Every method the
# page calls carries @JavascriptInterface, without which WebViews since API 17
# hide it.

.field private final activity:Landroid/app/Activity;


.method public constructor <init>(Landroid/app/Activity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/vexlo/pulsora/PulsoraHost;->activity:Landroid/app/Activity;
    return-void
.end method

.method public exit()V
    .locals 2
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation

    iget-object v0, p0, Lcom/vexlo/pulsora/PulsoraHost;->activity:Landroid/app/Activity;
    new-instance v1, Lcom/vexlo/pulsora/Finisher;
    invoke-direct {v1, v0}, Lcom/vexlo/pulsora/Finisher;-><init>(Landroid/app/Activity;)V
    invoke-virtual {v0, v1}, Landroid/app/Activity;->runOnUiThread(Ljava/lang/Runnable;)V
    return-void
.end method

.method public openUrl(Ljava/lang/String;)V
    .locals 1
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation

    iget-object v0, p0, Lcom/vexlo/pulsora/PulsoraHost;->activity:Landroid/app/Activity;
    invoke-static {v0, p1}, Lcom/vexlo/pulsora/PulsoraHost;->open(Landroid/content/Context;Ljava/lang/String;)Z
    return-void
.end method

# Opens a web address in the browser, or a store page (market:) in the store app.
# Only these schemes leave the app: the page must not start arbitrary intents
# (intent:, file:, content:).
.method static open(Landroid/content/Context;Ljava/lang/String;)Z
    .locals 3
    if-eqz p1, :refuse
    invoke-virtual {p1}, Ljava/lang/String;->trim()Ljava/lang/String;
    move-result-object v0
    invoke-static {v0}, Landroid/net/Uri;->parse(Ljava/lang/String;)Landroid/net/Uri;
    move-result-object v0
    invoke-virtual {v0}, Landroid/net/Uri;->getScheme()Ljava/lang/String;
    move-result-object v1
    if-eqz v1, :refuse
    const-string v2, "http"
    invoke-virtual {v2, v1}, Ljava/lang/String;->equalsIgnoreCase(Ljava/lang/String;)Z
    move-result v2
    if-nez v2, :web
    const-string v2, "https"
    invoke-virtual {v2, v1}, Ljava/lang/String;->equalsIgnoreCase(Ljava/lang/String;)Z
    move-result v2
    if-nez v2, :web
    const-string v2, "market"
    invoke-virtual {v2, v1}, Ljava/lang/String;->equalsIgnoreCase(Ljava/lang/String;)Z
    move-result v2
    if-eqz v2, :refuse
    :web
    new-instance v1, Landroid/content/Intent;
    const-string v2, "android.intent.action.VIEW"
    invoke-direct {v1, v2, v0}, Landroid/content/Intent;-><init>(Ljava/lang/String;Landroid/net/Uri;)V
    # FLAG_ACTIVITY_NEW_TASK: callers need not be an activity.
    const/high16 v2, 0x10000000
    invoke-virtual {v1, v2}, Landroid/content/Intent;->addFlags(I)Landroid/content/Intent;
    :try_start
    invoke-virtual {p0, v1}, Landroid/content/Context;->startActivity(Landroid/content/Intent;)V
    :try_end
    .catch Ljava/lang/RuntimeException; {:try_start .. :try_end} :refuse
    const/4 v0, 0x1
    return v0
    # No browser or store app installed, or the address was refused.
    :refuse
    const/4 v0, 0x0
    return v0
.end method

# The package's own picture as a data URL, or "" for an unknown name. The file
# bytes are passed as they are: the build replaces the template's pictures with
# the author's after compiling, so the format comes from the bytes themselves.
.method public picture(Ljava/lang/String;)Ljava/lang/String;
    .locals 6
    .annotation runtime Landroid/webkit/JavascriptInterface;
    .end annotation

    const-string v5, ""
    invoke-static {p1}, Lcom/vexlo/pulsora/PulsoraHost;->idOf(Ljava/lang/String;)I
    move-result v0
    if-eqz v0, :done

    :try_start
    iget-object v1, p0, Lcom/vexlo/pulsora/PulsoraHost;->activity:Landroid/app/Activity;
    invoke-virtual {v1}, Landroid/app/Activity;->getResources()Landroid/content/res/Resources;
    move-result-object v1
    invoke-virtual {v1, v0}, Landroid/content/res/Resources;->openRawResource(I)Ljava/io/InputStream;
    move-result-object v1
    invoke-static {v1}, Lcom/vexlo/pulsora/PulsoraHost;->readAll(Ljava/io/InputStream;)[B
    move-result-object v1
    :try_end
    .catch Ljava/lang/Exception; {:try_start .. :try_end} :done

    invoke-static {v1}, Lcom/vexlo/pulsora/PulsoraHost;->mimeOf([B)Ljava/lang/String;
    move-result-object v2
    if-eqz v2, :done

    new-instance v3, Ljava/lang/StringBuilder;
    invoke-direct {v3}, Ljava/lang/StringBuilder;-><init>()V
    const-string v4, "data:"
    invoke-virtual {v3, v4}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    invoke-virtual {v3, v2}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    const-string v4, ";base64,"
    invoke-virtual {v3, v4}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    # Base64.NO_WRAP: a data URL must not contain line breaks.
    const/4 v4, 0x2
    invoke-static {v1, v4}, Landroid/util/Base64;->encodeToString([BI)Ljava/lang/String;
    move-result-object v4
    invoke-virtual {v3, v4}, Ljava/lang/StringBuilder;->append(Ljava/lang/String;)Ljava/lang/StringBuilder;
    invoke-virtual {v3}, Ljava/lang/StringBuilder;->toString()Ljava/lang/String;
    move-result-object v5
    :done
    return-object v5
.end method

# Ids were fixed when the template was compiled, so they hold whatever package
# id the game is given later.
.method private static idOf(Ljava/lang/String;)I
    .locals 1

    const-string v0, "icon"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :not_icon
    sget v0, Lcom/vexlo/pulsora/Ids;->icon:I
    return v0
    :not_icon

    const-string v0, "welcomelogo"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :not_logo
    sget v0, Lcom/vexlo/pulsora/Ids;->welcomelogo:I
    return v0
    :not_logo

    const-string v0, "ad_preload"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :not_ad
    sget v0, Lcom/vexlo/pulsora/Ids;->ad_preload:I
    return v0
    :not_ad

    const-string v0, "key"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :not_key
    sget v0, Lcom/vexlo/pulsora/Ids;->key:I
    return v0
    :not_key

    const-string v0, "piano"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :not_piano
    sget v0, Lcom/vexlo/pulsora/Ids;->piano:I
    return v0
    :not_piano

    const-string v0, "piano_down"
    invoke-virtual {v0, p0}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-eqz v0, :unknown
    sget v0, Lcom/vexlo/pulsora/Ids;->piano_down:I
    return v0

    :unknown
    const/4 v0, 0x0
    return v0
.end method

# PNG starts 89 50 4E 47, JPEG FF D8 FF; anything else is not shown.
.method private static mimeOf([B)Ljava/lang/String;
    .locals 2
    array-length v0, p0
    const/4 v1, 0x4
    if-lt v0, v1, :unknown
    const/4 v0, 0x0
    aget-byte v0, p0, v0
    const/16 v1, -0x77
    if-ne v0, v1, :not_png
    const/4 v0, 0x1
    aget-byte v0, p0, v0
    const/16 v1, 0x50
    if-ne v0, v1, :unknown
    const-string v0, "image/png"
    return-object v0
    :not_png
    const/4 v1, -0x1
    if-ne v0, v1, :unknown
    const/4 v0, 0x1
    aget-byte v0, p0, v0
    const/16 v1, -0x28
    if-ne v0, v1, :unknown
    const-string v0, "image/jpeg"
    return-object v0
    :unknown
    const/4 v0, 0x0
    return-object v0
.end method

.method private static readAll(Ljava/io/InputStream;)[B
    .locals 4
    new-instance v0, Ljava/io/ByteArrayOutputStream;
    invoke-direct {v0}, Ljava/io/ByteArrayOutputStream;-><init>()V
    const/16 v1, 0x2000
    new-array v1, v1, [B
    :try_start
    :next
    invoke-virtual {p0, v1}, Ljava/io/InputStream;->read([B)I
    move-result v2
    if-ltz v2, :end
    const/4 v3, 0x0
    invoke-virtual {v0, v1, v3, v2}, Ljava/io/ByteArrayOutputStream;->write([BII)V
    goto :next
    :end
    invoke-virtual {p0}, Ljava/io/InputStream;->close()V
    :try_end
    .catchall {:try_start .. :try_end} :failed
    invoke-virtual {v0}, Ljava/io/ByteArrayOutputStream;->toByteArray()[B
    move-result-object v0
    return-object v0
    :failed
    move-exception v0
    invoke-virtual {p0}, Ljava/io/InputStream;->close()V
    throw v0
.end method
