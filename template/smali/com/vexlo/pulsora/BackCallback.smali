.class final Lcom/vexlo/pulsora/BackCallback;
.super Ljava/lang/Object;
.implements Landroid/webkit/ValueCallback;
.source "BackCallback.java"

# Result of the back-key script: "1" when the game took the key, else the app closes.

.field private final activity:Landroid/app/Activity;


.method constructor <init>(Landroid/app/Activity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/vexlo/pulsora/BackCallback;->activity:Landroid/app/Activity;
    return-void
.end method

.method public onReceiveValue(Ljava/lang/Object;)V
    .locals 1
    const-string v0, "1"
    invoke-virtual {v0, p1}, Ljava/lang/String;->equals(Ljava/lang/Object;)Z
    move-result v0
    if-nez v0, :taken
    iget-object v0, p0, Lcom/vexlo/pulsora/BackCallback;->activity:Landroid/app/Activity;
    invoke-virtual {v0}, Landroid/app/Activity;->finish()V
    :taken
    return-void
.end method
