.class final Lcom/vexlo/pulsora/Finisher;
.super Ljava/lang/Object;
.implements Ljava/lang/Runnable;
.source "Finisher.java"

# Bridge calls arrive on a background thread; the activity is finished on its own.

.field private final activity:Landroid/app/Activity;


.method constructor <init>(Landroid/app/Activity;)V
    .locals 0
    invoke-direct {p0}, Ljava/lang/Object;-><init>()V
    iput-object p1, p0, Lcom/vexlo/pulsora/Finisher;->activity:Landroid/app/Activity;
    return-void
.end method

.method public run()V
    .locals 1
    iget-object v0, p0, Lcom/vexlo/pulsora/Finisher;->activity:Landroid/app/Activity;
    invoke-virtual {v0}, Landroid/app/Activity;->finish()V
    return-void
.end method
