;;; emacs_missing_test.el --- scenecheck-eglot.el where no scenecheck is found  -*- lexical-binding: t; -*-

;; Run headless after editors/scenecheck-eglot.el, loaded alone, with a
;; PATH that holds no scenecheck:
;;
;;   emacs -q --batch -l editors/scenecheck-eglot.el -l tests/editor/emacs_missing_test.el
;;
;; Three scene scripts open in the scene script mode with no error, the
;; missing checker is said once, and no server is started.

(require 'cl-lib)

(let ((folder (make-temp-file "scenes" t))
      (failures nil))
  (condition-case err
      (dolist (name '("a.tsv" "b.tsv" "c.tsv"))
        (let ((file (expand-file-name name folder)))
          (with-temp-file file (insert "1\tT\t1\tHello\n"))
          (find-file file)
          (run-hooks 'post-command-hook)
          (unless (eq major-mode 'scene-script-mode)
            (push (format "%s opened in %s" name major-mode) failures))
          (when (and (fboundp 'eglot-current-server) (eglot-current-server))
            (push (format "a server was started for %s" name) failures))))
    (error (push (format "error: %S" err) failures)))
  (let ((said (with-current-buffer "*Messages*"
                (cl-count-if (lambda (line) (string-match-p "scenecheck is not on the PATH" line))
                             (split-string (buffer-string) "\n")))))
    (unless (= said 1)
      (push (format "the missing scenecheck was said %d times" said) failures)))
  (delete-directory folder t)
  (dolist (f (reverse failures))
    (message "FAIL: %s" f))
  (unless failures
    (message "emacs without scenecheck: all checks passed"))
  (kill-emacs (if failures 1 0)))
