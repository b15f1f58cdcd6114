;;; scenecheck-eglot.el --- scene scripts checked by scenecheck in Emacs  -*- lexical-binding: t; -*-

;; Load this file from your init file (Emacs 29 has eglot built in; older
;; ones install it from GNU ELPA).  Scene scripts are taken to be the
;; files named *.tsv; narrow the pattern when other TSV files are edited.

(define-derived-mode scene-script-mode text-mode "Scenes"
  "Scene scripts for scene2java, checked by scenecheck."
  ;; The fields are separated by TAB: keep them.
  (setq-local indent-tabs-mode t))

(add-to-list 'auto-mode-alist '("\\.tsv\\'" . scene-script-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(scene-script-mode "scenecheck" "--lsp")))

(add-hook 'scene-script-mode-hook #'eglot-ensure)

(provide 'scenecheck-eglot)
;;; scenecheck-eglot.el ends here
