;;; scenecheck-eglot.el --- scene scripts checked by scenecheck in Emacs  -*- lexical-binding: t; -*-

;; Load this file from your init file, or alone with `emacs -q -l'.  It
;; needs eglot (built into Emacs 29; for older ones, Debian's elpa-eglot
;; or GNU ELPA) and scenecheck on the PATH; when either is missing it says
;; so once, and scene scripts open without the checker.  Scene scripts are
;; taken to be the files named *.tsv; narrow the pattern when other TSV
;; files are edited.

(define-derived-mode scene-script-mode text-mode "Scenes"
  "Scene scripts for scene2java, checked by scenecheck."
  ;; The fields are separated by TAB: keep them.
  (setq-local indent-tabs-mode t))

(add-to-list 'auto-mode-alist '("\\.tsv\\'" . scene-script-mode))

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(scene-script-mode "scenecheck" "--lsp")))

(defvar scene-script--said nil
  "What has been said of a missing part, so that it is said once.")

(defun scene-script--say-once (what)
  "Say WHAT once in this session."
  (unless (member what scene-script--said)
    (push what scene-script--said)
    (message "%s" what)))

(defun scene-script-start-checker ()
  "Check the scene script with scenecheck, through eglot, when both are here."
  (cond ((not (require 'eglot nil t))
         (scene-script--say-once
          "scenecheck-eglot: eglot is not installed (Debian: elpa-eglot), so scene scripts are not checked"))
        ((not (executable-find "scenecheck"))
         (scene-script--say-once
          "scenecheck-eglot: scenecheck is not on the PATH, so scene scripts are not checked"))
        (t (eglot-ensure))))

(add-hook 'scene-script-mode-hook #'scene-script-start-checker)

(provide 'scenecheck-eglot)
;;; scenecheck-eglot.el ends here
