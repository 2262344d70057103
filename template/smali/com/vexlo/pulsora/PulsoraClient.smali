.class final Lcom/vexlo/pulsora/PulsoraClient;
.super Landroid/webkit/WebViewClient;
.source "PulsoraClient.java"

# The game's own pages stay in the view; a link elsewhere opens in the browser.

.field private final activity:Lcom/vexlo/pulsora/GameActivity;


.method constructor <init>(Lcom/vexlo/pulsora/GameActivity;)V
    .locals 0
    invoke-direct {p0}, Landroid/webkit/WebViewClient;-><init>()V
    iput-object p1, p0, Lcom/vexlo/pulsora/PulsoraClient;->activity:Lcom/vexlo/pulsora/GameActivity;
    return-void
.end method

# API 26 and later: without this the app is killed with the WebView's renderer.
.method public onRenderProcessGone(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z
    .locals 1
    iget-object v0, p0, Lcom/vexlo/pulsora/PulsoraClient;->activity:Lcom/vexlo/pulsora/GameActivity;
    invoke-virtual {v0, p1}, Lcom/vexlo/pulsora/GameActivity;->rendererGone(Landroid/webkit/WebView;)Z
    move-result v0
    return v0
.end method

.method public shouldOverrideUrlLoading(Landroid/webkit/WebView;Ljava/lang/String;)Z
    .locals 1
    if-eqz p2, :stay
    const-string v0, "file:"
    invoke-virtual {p2, v0}, Ljava/lang/String;->startsWith(Ljava/lang/String;)Z
    move-result v0
    if-nez v0, :stay
    invoke-virtual {p1}, Landroid/webkit/WebView;->getContext()Landroid/content/Context;
    move-result-object v0
    invoke-static {v0, p2}, Lcom/vexlo/pulsora/PulsoraHost;->open(Landroid/content/Context;Ljava/lang/String;)Z
    const/4 v0, 0x1
    return v0
    :stay
    const/4 v0, 0x0
    return v0
.end method
