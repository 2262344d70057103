.class public Lcom/vexlo/pulsora/GameActivity;
.super Landroid/app/Activity;
.source "GameActivity.java"

# Shows the game page full screen and passes the back key and pauses to it.

.field private web:Landroid/webkit/WebView;

# Uptime of the last renderer recovery, 0 before any.
.field private recovered:J


.method public constructor <init>()V
    .locals 0
    invoke-direct {p0}, Landroid/app/Activity;-><init>()V
    return-void
.end method

.method protected onCreate(Landroid/os/Bundle;)V
    .locals 3

    invoke-super {p0, p1}, Landroid/app/Activity;->onCreate(Landroid/os/Bundle;)V

    # FLAG_KEEP_SCREEN_ON | FLAG_FULLSCREEN: a song must not be cut by the screen timeout.
    invoke-virtual {p0}, Lcom/vexlo/pulsora/GameActivity;->getWindow()Landroid/view/Window;
    move-result-object v0
    const/16 v1, 0x480
    invoke-virtual {v0, v1}, Landroid/view/Window;->addFlags(I)V

    # The cutout mode exists from API 28 (P) on.
    sget v0, Landroid/os/Build$VERSION;->SDK_INT:I
    const/16 v1, 0x1c
    if-lt v0, v1, :view
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->useShortEdges()V
    :view

    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->showGame()V
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->hideSystemBars()V
    return-void
.end method

# In portrait the page reaches into a notch at the top instead of leaving a black band.
# Only called on API 28 and later, where the field exists.
.method private useShortEdges()V
    .locals 3
    invoke-virtual {p0}, Lcom/vexlo/pulsora/GameActivity;->getWindow()Landroid/view/Window;
    move-result-object v0
    invoke-virtual {v0}, Landroid/view/Window;->getAttributes()Landroid/view/WindowManager$LayoutParams;
    move-result-object v1
    # LAYOUT_IN_DISPLAY_CUTOUT_MODE_SHORT_EDGES
    const/4 v2, 0x1
    iput v2, v1, Landroid/view/WindowManager$LayoutParams;->layoutInDisplayCutoutMode:I
    invoke-virtual {v0, v1}, Landroid/view/Window;->setAttributes(Landroid/view/WindowManager$LayoutParams;)V
    return-void
.end method

# A new WebView with the game page, made the activity's content.
.method private showGame()V
    .locals 4

    new-instance v0, Landroid/webkit/WebView;
    invoke-direct {v0, p0}, Landroid/webkit/WebView;-><init>(Landroid/content/Context;)V
    iput-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;

    # Black instead of a white flash while the page loads.
    const/high16 v1, -0x1000000
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->setBackgroundColor(I)V

    invoke-virtual {v0}, Landroid/webkit/WebView;->getSettings()Landroid/webkit/WebSettings;
    move-result-object v1
    const/4 v2, 0x1
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setJavaScriptEnabled(Z)V
    # Best records live in localStorage.
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setDomStorageEnabled(Z)V
    # The page reads musics.xml, language.xml and the songs beside it with XMLHttpRequest:
    # files reading files, nothing more.
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setAllowFileAccess(Z)V
    invoke-virtual {v1, v2}, Landroid/webkit/WebSettings;->setAllowFileAccessFromFileURLs(Z)V
    const/4 v3, 0x0
    invoke-virtual {v1, v3}, Landroid/webkit/WebSettings;->setAllowUniversalAccessFromFileURLs(Z)V
    # A song starts when a level starts, not only after a tap.
    invoke-virtual {v1, v3}, Landroid/webkit/WebSettings;->setMediaPlaybackRequiresUserGesture(Z)V
    # The system font size must not break the game's layout.
    const/16 v3, 0x64
    invoke-virtual {v1, v3}, Landroid/webkit/WebSettings;->setTextZoom(I)V

    new-instance v1, Lcom/vexlo/pulsora/PulsoraClient;
    invoke-direct {v1, p0}, Lcom/vexlo/pulsora/PulsoraClient;-><init>(Lcom/vexlo/pulsora/GameActivity;)V
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->setWebViewClient(Landroid/webkit/WebViewClient;)V

    new-instance v1, Landroid/webkit/WebChromeClient;
    invoke-direct {v1}, Landroid/webkit/WebChromeClient;-><init>()V
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->setWebChromeClient(Landroid/webkit/WebChromeClient;)V

    new-instance v1, Lcom/vexlo/pulsora/PulsoraHost;
    invoke-direct {v1, p0}, Lcom/vexlo/pulsora/PulsoraHost;-><init>(Landroid/app/Activity;)V
    const-string v2, "PulsoraHost"
    invoke-virtual {v0, v1, v2}, Landroid/webkit/WebView;->addJavascriptInterface(Ljava/lang/Object;Ljava/lang/String;)V

    invoke-virtual {p0, v0}, Lcom/vexlo/pulsora/GameActivity;->setContentView(Landroid/view/View;)V

    const-string v1, "file:///android_asset/game/index.html"
    invoke-virtual {v0, v1}, Landroid/webkit/WebView;->loadUrl(Ljava/lang/String;)V
    return-void
.end method

# A WebView is destroyed only once it is out of the view tree.
.method private static discard(Landroid/webkit/WebView;)V
    .locals 2
    invoke-virtual {p0}, Landroid/webkit/WebView;->getParent()Landroid/view/ViewParent;
    move-result-object v0
    instance-of v1, v0, Landroid/view/ViewGroup;
    if-eqz v1, :detached
    check-cast v0, Landroid/view/ViewGroup;
    invoke-virtual {v0, p0}, Landroid/view/ViewGroup;->removeView(Landroid/view/View;)V
    :detached
    invoke-virtual {p0}, Landroid/webkit/WebView;->destroy()V
    return-void
.end method

# The WebView's renderer died (killed for memory, or crashed). The dead view cannot be
# used again: it is replaced by a new one that loads the game afresh. A renderer that dies
# again within ten seconds of the last recovery would only loop, so the app closes then.
# Returns true: the app has dealt with it and must not be killed with the renderer.
.method rendererGone(Landroid/webkit/WebView;)Z
    .locals 7
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    # A view replaced earlier has been dealt with already.
    if-ne p1, v0, :done
    const/4 v0, 0x0
    iput-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    invoke-static {p1}, Lcom/vexlo/pulsora/GameActivity;->discard(Landroid/webkit/WebView;)V
    invoke-virtual {p0}, Lcom/vexlo/pulsora/GameActivity;->isFinishing()Z
    move-result v0
    if-nez v0, :done

    invoke-static {}, Landroid/os/SystemClock;->uptimeMillis()J
    move-result-wide v0
    iget-wide v2, p0, Lcom/vexlo/pulsora/GameActivity;->recovered:J
    iput-wide v0, p0, Lcom/vexlo/pulsora/GameActivity;->recovered:J
    const-wide/16 v4, 0x0
    cmp-long v6, v2, v4
    if-eqz v6, :recover
    sub-long/2addr v0, v2
    const-wide/16 v2, 0x2710
    cmp-long v6, v0, v2
    if-gez v6, :recover
    invoke-virtual {p0}, Lcom/vexlo/pulsora/GameActivity;->finish()V
    goto :done

    :recover
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->showGame()V
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->hideSystemBars()V
    :done
    const/4 v0, 0x1
    return v0
.end method

# Immersive full screen; the bars come back on a swipe and hide again.
.method private hideSystemBars()V
    .locals 2
    invoke-virtual {p0}, Lcom/vexlo/pulsora/GameActivity;->getWindow()Landroid/view/Window;
    move-result-object v0
    invoke-virtual {v0}, Landroid/view/Window;->getDecorView()Landroid/view/View;
    move-result-object v0
    # LAYOUT_STABLE | LAYOUT_HIDE_NAVIGATION | LAYOUT_FULLSCREEN | HIDE_NAVIGATION | FULLSCREEN | IMMERSIVE_STICKY
    const/16 v1, 0x1706
    invoke-virtual {v0, v1}, Landroid/view/View;->setSystemUiVisibility(I)V
    return-void
.end method

.method private runScript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    .locals 1
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    invoke-virtual {v0, p1, p2}, Landroid/webkit/WebView;->evaluateJavascript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    :done
    return-void
.end method

# The game shows its exit dialog; a page without one lets the key close the app.
.method public onBackPressed()V
    .locals 2
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    if-nez v0, :ask
    invoke-super {p0}, Landroid/app/Activity;->onBackPressed()V
    return-void
    :ask
    const-string v0, "(function(){if(window.pulsoraBack){window.pulsoraBack();return 1}return 0})()"
    new-instance v1, Lcom/vexlo/pulsora/BackCallback;
    invoke-direct {v1, p0}, Lcom/vexlo/pulsora/BackCallback;-><init>(Landroid/app/Activity;)V
    invoke-direct {p0, v0, v1}, Lcom/vexlo/pulsora/GameActivity;->runScript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    return-void
.end method

.method protected onPause()V
    .locals 2
    const-string v0, "window.pulsoraPause&&window.pulsoraPause()"
    const/4 v1, 0x0
    invoke-direct {p0, v0, v1}, Lcom/vexlo/pulsora/GameActivity;->runScript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    invoke-virtual {v0}, Landroid/webkit/WebView;->onPause()V
    :done
    invoke-super {p0}, Landroid/app/Activity;->onPause()V
    return-void
.end method

.method protected onResume()V
    .locals 2
    invoke-super {p0}, Landroid/app/Activity;->onResume()V
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :bars
    invoke-virtual {v0}, Landroid/webkit/WebView;->onResume()V
    const-string v0, "window.pulsoraResume&&window.pulsoraResume()"
    const/4 v1, 0x0
    invoke-direct {p0, v0, v1}, Lcom/vexlo/pulsora/GameActivity;->runScript(Ljava/lang/String;Landroid/webkit/ValueCallback;)V
    :bars
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->hideSystemBars()V
    return-void
.end method

.method public onWindowFocusChanged(Z)V
    .locals 0
    invoke-super {p0, p1}, Landroid/app/Activity;->onWindowFocusChanged(Z)V
    if-eqz p1, :done
    invoke-direct {p0}, Lcom/vexlo/pulsora/GameActivity;->hideSystemBars()V
    :done
    return-void
.end method

.method protected onDestroy()V
    .locals 2
    iget-object v0, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    if-eqz v0, :done
    const/4 v1, 0x0
    iput-object v1, p0, Lcom/vexlo/pulsora/GameActivity;->web:Landroid/webkit/WebView;
    invoke-static {v0}, Lcom/vexlo/pulsora/GameActivity;->discard(Landroid/webkit/WebView;)V
    :done
    invoke-super {p0}, Landroid/app/Activity;->onDestroy()V
    return-void
.end method
