;;; emacs_test.el --- Emacs and eglot as a judge of scenecheck's language server  -*- lexical-binding: t; -*-

;; Run headless after editors/scenecheck-eglot.el, the file the README
;; gives, with scenecheck on the PATH and STORY naming a copy of
;; tests/fixtures/editor/story.tsv:
;;
;;   emacs -q --batch -l editors/scenecheck-eglot.el -l tests/editor/emacs_test.el
;;
;; Eglot must attach, flymake must show the diagnostics where they are (on
;; a line with non-ASCII text too), a hover must name the scene, and the
;; preferred quick fix, applied, must mend the line and clear its
;; diagnostic.  Exits 0 when every check passes, 1 otherwise.

(require 'cl-lib)

(defvar emacs-test-failures nil)

(defun emacs-test-check (ok what)
  "Record WHAT as failed unless OK."
  (unless ok
    (push what emacs-test-failures)))

(defun emacs-test-wait (condition)
  "Let the server talk until CONDITION holds, for ten seconds at most."
  (let ((waited 0))
    (while (and (not (funcall condition)) (< waited 100))
      (accept-process-output nil 0.1)
      (cl-incf waited))
    (funcall condition)))

(defun emacs-test-seen ()
  "The buffer's diagnostics as \"line:column:code\", sorted; lines and
columns from 0, columns in characters."
  (let (out)
    (dolist (d (flymake-diagnostics))
      (save-excursion
        (goto-char (flymake-diagnostic-beg d))
        (let ((text (flymake-diagnostic-text d)))
          (push (format "%d:%d:%s" (1- (line-number-at-pos)) (- (point) (line-beginning-position))
                        (if (string-match "\\[\\([a-z-]+\\)\\]" text) (match-string 1 text) text))
                out))))
    (mapconcat #'identity (sort out #'string<) " ")))

(defun emacs-test-run ()
  (find-file (getenv "STORY"))
  (emacs-test-check (eq major-mode 'scene-script-mode) (format "mode: %s" major-mode))
  ;; eglot-ensure starts the server after the command that opened the file.
  (run-hooks 'post-command-hook)
  (emacs-test-check (emacs-test-wait #'eglot-current-server) "no server attached to the story")
  ;; The quotes after "Café " are characters 13 and 21; the lower-case
  ;; kind stands at 2 on line 3.
  (let ((expected "0:13:bad-string 0:21:bad-string 3:2:open-block"))
    (emacs-test-wait (lambda () (equal (emacs-test-seen) expected)))
    (emacs-test-check (equal (emacs-test-seen) expected)
                      (format "diagnostics: got %S, wanted %S" (emacs-test-seen) expected)))
  (let* ((server (eglot-current-server))
         (hover (and server
                     (save-excursion
                       (goto-char (point-min))
                       (forward-char 5)
                       (jsonrpc-request server :textDocument/hover (eglot--TextDocumentPositionParams)))))
         (contents (plist-get hover :contents))
         (text (if (stringp contents) contents (or (plist-get contents :value) ""))))
    (emacs-test-check (string-match-p "button scene, line 2" text) (format "hover on 010: %S" text)))
  ;; The preferred quick fix on line 4, applied as eglot applies an edit.
  (let* ((server (eglot-current-server))
         (actions (and server
                       (save-excursion
                         (goto-char (point-min))
                         (forward-line 3)
                         (jsonrpc-request server :textDocument/codeAction
                                          (list :textDocument (eglot--TextDocumentIdentifier)
                                                :range (list :start (eglot--pos-to-lsp-position)
                                                             :end (eglot--pos-to-lsp-position))
                                                :context (list :diagnostics []))))))
         (preferred (cl-find-if (lambda (a) (eq (plist-get a :isPreferred) t)) actions)))
    (emacs-test-check preferred (format "no preferred quick fix on line 4: %S" actions))
    (when preferred
      (emacs-test-check (equal (plist-get preferred :title) "Write the kind T")
                        (format "quick fix title: %S" (plist-get preferred :title)))
      (eglot--apply-workspace-edit (plist-get preferred :edit))))
  (emacs-test-check (equal (save-excursion (goto-char (point-min)) (forward-line 3)
                                           (buffer-substring-no-properties (point) (line-end-position)))
                           "3\tT\t3\tThe end.")
                    "the quick fix did not write T")
  (let ((after "0:13:bad-string 0:21:bad-string"))
    (emacs-test-wait (lambda () (equal (emacs-test-seen) after)))
    (emacs-test-check (equal (emacs-test-seen) after)
                      (format "after the quick fix: got %S, wanted %S" (emacs-test-seen) after)))
  (let ((server (eglot-current-server)))
    (when server
      (eglot-shutdown server)
      (emacs-test-check (not (jsonrpc-running-p server)) "the server did not stop"))))

(condition-case err
    (emacs-test-run)
  (error (push (format "error: %S" err) emacs-test-failures)))
(dolist (f (reverse emacs-test-failures))
  (message "FAIL: %s" f))
(unless emacs-test-failures
  (message "emacs: all checks passed"))
(kill-emacs (if emacs-test-failures 1 0))
