; The installer's own messages, beside those of the Modern UI.
LangString ClosingTolvanix ${LANG_ENGLISH} "Closing Tolvanix..."
LangString ClosingTolvanix ${LANG_RUSSIAN} "Закрываю Tolvanix..."
LangString StillRunning ${LANG_ENGLISH} "Tolvanix is still running. Close it, then choose Retry."
LangString StillRunning ${LANG_RUSSIAN} "Tolvanix ещё работает. Закройте его и нажмите «Повтор»."
