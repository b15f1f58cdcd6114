import java.io.DataInputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import javax.tools.Diagnostic;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

/**
 * Compiles every .java file of a folder on its own, in one JVM, and prints
 * one line per file: its name, a TAB, and either "ok", a TAB and the size in
 * bytes of the bytecode of the method named by the second argument, or
 * "fail", a TAB and javac's first error.
 */
public final class HandlerSize {
    private HandlerSize() {
    }

    public static void main(String[] args) throws Exception {
        File folder = new File(args[0]);
        String method = args[1];
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        File[] sources = folder.listFiles((dir, name) -> name.endsWith(".java"));
        Arrays.sort(sources);
        for (File source : sources) {
            File classes = Files.createTempDirectory("handler-size").toFile();
            DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
            boolean ok;
            try (StandardJavaFileManager files = compiler.getStandardFileManager(diagnostics, Locale.ROOT, null)) {
                List<String> options = List.of("-encoding", "UTF-8", "-proc:none", "-nowarn", "-d", classes.getPath());
                ok = compiler.getTask(null, files, diagnostics, options, null, files.getJavaFileObjects(source)).call();
            }
            String firstError = "";
            for (Diagnostic<? extends JavaFileObject> d : diagnostics.getDiagnostics()) {
                if (d.getKind() == Diagnostic.Kind.ERROR && firstError.isEmpty()) {
                    ok = false;
                    firstError = "line " + d.getLineNumber() + ": " + d.getMessage(Locale.ROOT).replace('\n', ' ');
                }
            }
            String className = source.getName().replace(".java", ".class");
            System.out.println(source.getName() + "\t"
                    + (ok ? "ok\t" + codeLength(new File(classes, className), method) : "fail\t" + firstError));
            for (File made : classes.listFiles()) {
                made.delete();
            }
            classes.delete();
        }
    }

    /** The code_length of the method's Code attribute, read from the class file. */
    static int codeLength(File classFile, String method) throws IOException {
        try (DataInputStream in = new DataInputStream(new FileInputStream(classFile))) {
            in.readInt(); // magic
            in.readInt(); // versions
            int count = in.readUnsignedShort();
            String[] utf8 = new String[count];
            for (int i = 1; i < count; i++) {
                int tag = in.readUnsignedByte();
                switch (tag) {
                    case 1 -> utf8[i] = in.readUTF();
                    case 3, 4, 9, 10, 11, 12, 17, 18 -> in.readInt();
                    case 5, 6 -> {
                        in.readLong();
                        i++; // takes two entries
                    }
                    case 7, 8, 16, 19, 20 -> in.readUnsignedShort();
                    case 15 -> {
                        in.readUnsignedByte();
                        in.readUnsignedShort();
                    }
                    default -> throw new IOException("constant tag " + tag);
                }
            }
            in.readUnsignedShort(); // access
            in.readUnsignedShort(); // this
            in.readUnsignedShort(); // super
            in.skipBytes(2 * in.readUnsignedShort()); // interfaces
            skipMembers(in); // fields
            int methods = in.readUnsignedShort();
            for (int m = 0; m < methods; m++) {
                in.readUnsignedShort();
                String name = utf8[in.readUnsignedShort()];
                in.readUnsignedShort();
                int attributes = in.readUnsignedShort();
                for (int a = 0; a < attributes; a++) {
                    String attribute = utf8[in.readUnsignedShort()];
                    int length = in.readInt();
                    if (name.equals(method) && attribute.equals("Code")) {
                        in.readUnsignedShort(); // max_stack
                        in.readUnsignedShort(); // max_locals
                        return in.readInt();
                    }
                    in.skipBytes(length);
                }
            }
            throw new IOException("no method " + method);
        }
    }

    private static void skipMembers(DataInputStream in) throws IOException {
        int members = in.readUnsignedShort();
        for (int m = 0; m < members; m++) {
            in.skipBytes(6);
            int attributes = in.readUnsignedShort();
            for (int a = 0; a < attributes; a++) {
                in.readUnsignedShort();
                in.skipBytes(in.readInt());
            }
        }
    }
}
